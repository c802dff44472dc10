#ifndef ELEMENTLIST_H
#define ELEMENTLIST_H

#include <QStringList>
#include <QWidget>

#include <functional>

class Element;
class ElementListModel;
class NumberAwareSortModel;
class QModelIndex;

namespace Ui {
class ElementList;
}

// The body list of a document window: one row per sprite in natural order, with a filter, and
// the add, remove and clone operations. The window owns the project; the panel only shows it and
// changes it through the project's undoable operations.
class ElementList : public QWidget
{
    Q_OBJECT

public:
    // Runs the file dialog of Add sprites; empty on cancel. Tests replace it.
    using SpriteChooser = std::function<QStringList(QWidget *parent, const QString &caption, const QString &start,
                                                    const QString &filter)>;

    explicit ElementList(QWidget *parent = nullptr);
    ~ElementList() override;

    void setSpriteChooser(const SpriteChooser &chooser) { m_chooseSprites = chooser; }
    // Add sprites runs: its chooser is up, or it waits for the system to answer about a folder.
    bool isAddingSprites() const { return m_addingSprites; }

    void setModel(ElementListModel *model);
    // Hands the model the name typed into a row's open editor, as Return does, and closes the
    // editor; nothing happens when no row is being renamed.
    void commitPendingEdit();

signals:
    void didSelectElement(Element *e);

public slots:
    void redisplayElement(Element *e);
    // Runs redisplayElement once the current event is done, unless the user has chosen a body
    // in the meantime: an edit finished by that very choice (a typed value committed when the
    // field loses the focus) must not take the user back to the body left. Bodies scheduled
    // before that run come down to the last one, which is where the list would end anyway: a
    // thousand files added at once build the editor once, not a thousand times.
    void scheduleRedisplay(Element *e);
    void currentChanged(const QModelIndex &current, const QModelIndex &previous);
    void openSprite();
    void deleteSprite();
    void cloneSprite();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_filterLineEdit_textChanged(const QString &text);
    void on_elementList_clicked(const QModelIndex &index);

private:
    Element *elementAt(const QModelIndex &proxyIndex) const;
    // Hands a body chosen by the user, or the first of a new project, to the window.
    void announceChoice(Element *element);
    // Adds the chosen files once the system answers about them; the window says what it waits for.
    void addWhenAnswered(const QStringList &files);
    void tellSilence(const QString &path);

    Ui::ElementList *m_ui;
    ElementListModel *m_model = nullptr;
    NumberAwareSortModel *m_proxy = nullptr;
    int m_choices = 0;
    bool m_redisplaying = false;
    bool m_redisplayPosted = false;
    Element *m_pendingRedisplay = nullptr;
    int m_pendingChoices = 0;
    SpriteChooser m_chooseSprites;
    bool m_addingSprites = false;
};

#endif
