#ifndef UNDOCURRENTIMAGECHANGE_H
#define UNDOCURRENTIMAGECHANGE_H

#include <QString>
#include <QUndoCommand>

class Element;

// Undo step that makes another of a body's images current. Undo and redo load the image they
// install, so the image and "size" always belong to the current name. Holds the body by plain
// pointer.
class UndoCurrentImageChange : public QUndoCommand
{
public:
    UndoCurrentImageChange(Element *element, const QString &oldName, const QString &newName);
    ~UndoCurrentImageChange() override;

    void undo() override;
    void redo() override;

private:
    void install(const QString &name);

    Element *m_element;
    QString m_oldName;
    QString m_newName;
};

#endif
