#ifndef PROJECTFILEFORMAT_H
#define PROJECTFILEFORMAT_H

#include <QtGlobal>

// The tags and versions of the .okr project file, shared by its reader and its writer so the
// two can never disagree on them.
namespace ProjectFileFormat {

constexpr qint32 MagicTag = 0x5652414E;     // "VRAN"
constexpr qint32 FileVersion = 5;
constexpr qint32 BodyTag = 0x424F4459;      // "BODY"
constexpr qint32 BodyVersion = 5;
constexpr qint32 FixtureTag = 0x46495854;   // "FIXT"
constexpr qint32 FixtureVersion = 4;
constexpr qint32 PolygonTag = 0x504F4C59;   // "POLY"
constexpr qint32 CircleTag = 0x43495243;    // "CIRC"
constexpr qint32 ShapeVersion = 1;
constexpr int StreamVersion = 16;

} // namespace ProjectFileFormat

#endif
