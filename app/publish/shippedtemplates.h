#ifndef SHIPPEDTEMPLATES_H
#define SHIPPEDTEMPLATES_H

#include <QByteArrayView>

// The templates of the built-in exporters as they ship, compiled in from resources/exporters: what
// BuiltInWriter writes without the engine wherever an exporter's template is one of these.
namespace ShippedTemplates {

extern const QByteArrayView box2d;
extern const QByteArrayView chipmunk;
extern const QByteArrayView genericJson;
extern const QByteArrayView genericXml;

} // namespace ShippedTemplates

#endif
