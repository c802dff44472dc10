#ifndef GHELPBOX_H
#define GHELPBOX_H

#include "ghelpitem.h"

#include <QButtonGroup>
#include <QFrame>
#include <QMenu>
#include <QPointer>

class IProjectIgnoreList;
class QHBoxLayout;
class QPushButton;

// Shows one help notice inside a help zone: a background coloured by its type, the text with its
// links, a column of solution buttons and a close button whose menu offers the dismiss options the
// notice allows. Made and owned by GHelpZone; the document's ignore list is not owned.
class GHelpBox : public QFrame
{
    Q_OBJECT

public:
    GHelpBox(const GHelpItem &item, IProjectIgnoreList *projectIgnoreList, QWidget *parent);

    GHelpItem item() const { return m_item; }
    QPushButton *closeButton() const { return m_closeButton; }
    QButtonGroup *solutionButtons() { return &m_solutionButtons; }
    // The menu of the last close click, for tests; null while none is open.
    QMenu *dismissMenu() const { return m_menu; }

signals:
    void solutionTriggered(const QString &id, int index);
    void dismissed(const QString &id, const QString &how);
    void urlClicked(const QString &id, const QString &url);

public slots:
    void ignoreInProject();
    void ignoreGlobally();
    void remindMeLater();
    void closeClicked();
    void solutionButtonClicked(int id);
    void linkActivated(const QString &url);

private:
    QMenu *makeMenu(const QString &first, void (GHelpBox::*firstSlot)(), const QString &second,
                    void (GHelpBox::*secondSlot)());

    GHelpItem m_item;
    IProjectIgnoreList *m_projectIgnoreList;
    QButtonGroup m_solutionButtons;
    QHBoxLayout *m_layout;
    QPushButton *m_closeButton = nullptr;
    // The menu deletes itself when it closes; the guard forgets it then.
    QPointer<QMenu> m_menu;
};

#endif
