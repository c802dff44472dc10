/*
 * Makes references that start out with a preset of their own and later accept only presets of the
 * same description. Making a preset makes its members too, and a reference among them needs a
 * further preset, so a type that leads back to itself would never be finished. For that reason the
 * constructor walks the graph of preset types before it makes anything.
 */
#include "propertyreference.h"

#include "error.h"
#include "propertydescription.h"
#include "propertyvisitor.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString typeNameOf(const PropertyDescriptionPreset *description)
{
    return description ? description->typeName() : QString();
}

// The first preset type met twice on one path of references, or null. Every type is walked
// once, so a cyclic schema is reported instead of being followed for ever.
const PropertyDescriptionPreset *findCycle(const PropertyDescriptionPreset *preset,
                                           QList<const PropertyDescriptionPreset *> &path,
                                           QSet<const PropertyDescriptionPreset *> &finished)
{
    // The path holds the types being walked at this moment, and finished holds those walked to the
    // end without a cycle. If A refers to B and B to A, A is met again while on the path and is
    // returned. If A refers to B and C, and both refer to D, D is finished under B and gives null
    // under C.
    if (path.contains(preset))
        return preset;
    if (finished.contains(preset))
        return nullptr;
    path.append(preset);
    for (const PropertyDescription *member : preset->descriptions()) {
        // Other members, and references that name no type, lead nowhere and end this branch.
        const auto *reference = dynamic_cast<const PropertyDescriptionReference *>(member);
        if (!reference || !reference->presetDescription())
            continue;
        // A hit returns at once and leaves path and finished as they are; the outermost caller
        // does not use them again.
        if (const PropertyDescriptionPreset *culprit =
                findCycle(reference->presetDescription(), path, finished))
            return culprit;
    }
    // The type leaves the path only after all its members are done, so that a neighbouring branch
    // may meet it again without reporting a cycle.
    path.removeLast();
    finished.insert(preset);
    return nullptr;
}

QSharedPointer<PropertyPreset> makeInitialPreset(GProject *project,
                                                 PropertyDescriptionReference *description)
{
    PropertyDescriptionPreset *target = description->presetDescription();
    // The missing type is ruled out first, because findCycle reads the members of its argument
    // without a test.
    if (!target)
        throw Error(QCoreApplication::translate("PropertyReference",
                                                "reference property '%1' names no preset type")
                        .arg(description->name()));
    QList<const PropertyDescriptionPreset *> path;
    QSet<const PropertyDescriptionPreset *> finished;
    // This has to precede the construction below, which would otherwise go on making nested
    // presets without end.
    if (const PropertyDescriptionPreset *culprit = findCycle(target, path, finished))
        throw Error(QCoreApplication::translate(
                        "PropertyReference",
                        "reference property '%1' cannot be made: preset type '%2' refers to itself")
                        .arg(description->name(), culprit->typeName()));
    return QSharedPointer<PropertyPreset>(new PropertyPreset(project, target));
}

} // namespace

PropertyReference::PropertyReference(GProject *project, PropertyDescriptionReference *description)
    : PropertyT(project, makeInitialPreset(project, description)), m_description(description)
{
}

PropertyReference::~PropertyReference() = default;

void PropertyReference::accept(PropertyVisitor *visitor)
{
    visitor->visitReference(this);
}

bool PropertyReference::isComparable() const
{
    return false;
}

void PropertyReference::setValue(const QSharedPointer<PropertyPreset> &value,
                                 const QString &undoText)
{
    // Null is refused first, since the type comparison below reads the value's description.
    if (!value)
        throw Error(QCoreApplication::translate("PropertyReference",
                                                "reference property may not be set to NULL"));
    // Types are description objects: an equal type name is not the same type.
    if (value->description() != m_description->presetDescription())
        throw ErrorTypeConflict(
            QCoreApplication::translate("PropertyReference",
                                        "cannot assign type '%1' to reference property of type '%2'")
                .arg(typeNameOf(value->description()),
                     typeNameOf(m_description->presetDescription())));
    // The base is named explicitly, because a plain setValue call would come back to this
    // override.
    PropertyT::setValue(value, undoText);
}
