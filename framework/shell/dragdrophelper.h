#ifndef DRAGDROPHELPER_H
#define DRAGDROPHELPER_H

#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QWidget;

// Lets a widget accept files dragged from the desktop: decides from the dragged URLs whether to
// take a drag and reports the accepted local paths after the drop. The widget forwards its
// drag-enter and drop events. Has no Qt parent; its owner deletes it.
class DragDropHelper : public QObject
{
    Q_OBJECT

public:
    enum Mode { AnyExistingPath = 0, Folders = 1, FilesMatchingExtensions = 2 };

    // Files with one of the extensions (without dots, matched case-sensitively); every file when
    // the list is empty.
    DragDropHelper(QWidget *target, const QStringList &extensions);
    DragDropHelper(QWidget *target, int mode);

    void dragEnterEvent(QDragEnterEvent *event);
    void dropEvent(QDropEvent *event);

    QStringList acceptedFiles() const { return m_acceptedFiles; }

    // One entry per URL, in order: its local file in composed Unicode form, or an empty string
    // for a URL that is not a local file. No filtering.
    static QStringList filesFromMimeData(const QMimeData *data);

signals:
    void filesDropped(const QStringList &files);

private:
    bool isAcceptable(const QString &path) const;

    QPointer<QWidget> m_target;
    int m_mode;
    QRegularExpression m_extensionPattern;
    QStringList m_acceptedFiles;
};

#endif
