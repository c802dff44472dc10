#ifndef GLINKDISPATCHER_H
#define GLINKDISPATCHER_H

#include <QHash>
#include <QObject>

class QAction;

// Turns the activated links of rich-text labels into actions: a registered link text triggers its
// action, any other text opens as a URL on the desktop. The actions are not owned and must outlive
// their registration.
class GLinkDispatcher : public QObject
{
    Q_OBJECT

public:
    explicit GLinkDispatcher(QObject *parent);

    // A second registration under the same text replaces the first.
    void addLink(const QString &link, QAction *action);

public slots:
    void linkActivated(const QString &link);

private:
    QHash<QString, QAction *> m_links;
};

#endif
