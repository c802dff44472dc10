/*
 * Shows a project's bodies through a sorting and filtering proxy and turns the user's actions into
 * calls on the model. The view deals in proxy indexes, which have to be mapped to the source
 * before the model sees them. A body the user chooses is announced with didSelectElement and
 * counted; a redisplay emits the same signal uncounted, and a scheduled one is dropped if the
 * count has moved since. Adding files runs through callbacks, with m_addingSprites keeping a
 * second run from starting meanwhile.
 */
#include "elementlist.h"
#include "ui_elementlist.h"

#include "element.h"
#include "elementlistmodel.h"
#include "filelook.h"
#include "gfiledialog.h"
#include "globalsettings.h"
#include "gmainwindow.h"
#include "numberawaresortmodel.h"
#include "panelstylesheets.h"
#include "theme.h"

#include <QAbstractItemDelegate>
#include <QListView>
#include <QPointer>
#include <QShortcut>

#include <utility>

namespace {
const char *const LastImportKey = "main/lastImportFileName";
}

ElementList::ElementList(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::ElementList)
{
    // The window selects bodies through queued connections.
    qRegisterMetaType<Element *>();
    // Also connects the on_<widget>_<signal> slots by name, so renaming such a widget or slot cuts
    // the link without a compile error.
    m_ui->setupUi(this);

    setDynamicStyleSheet(m_ui->titleLabel, listTitleStyleSheet);
    setDynamicStyleSheet(m_ui->filterLineEdit, filterEditStyleSheet);

    m_proxy = new NumberAwareSortModel(this);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setFilterKeyColumn(0);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortRole(Qt::DisplayRole);
    // A body that is added or renamed moves to its sorted place by itself, so a row number is not
    // valid beyond a change of the model.
    m_proxy->setDynamicSortFilter(true);
    m_proxy->sort(0, Qt::AscendingOrder);
    m_ui->elementList->setModel(m_proxy);

    // Every row is one icon and one line of text. With rows of one size the list lays out a
    // thousand bodies without asking each for its size (and thumbnail) whenever one changes.
    m_ui->elementList->setUniformItemSizes(true);
    m_ui->elementList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->elementList->setDragEnabled(true);
    m_ui->elementList->viewport()->setAcceptDrops(true);
    m_ui->elementList->setDropIndicatorShown(true);

    // The view makes its selection model in setModel(), so this comes after it. Later projects
    // only replace the proxy's source, which keeps this connection alive.
    connect(m_ui->elementList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ElementList::currentChanged);

    const auto addShortcut = [this](const QKeySequence &keys, void (ElementList::*slot)()) {
        auto *shortcut = new QShortcut(keys, this);
        // The keys act only while the focus is in this panel or its children; Delete pressed
        // elsewhere in the window does not reach deleteSprite().
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    addShortcut(QKeySequence::Delete, &ElementList::deleteSprite);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+Backspace")), &ElementList::deleteSprite);
    addShortcut(QKeySequence(QStringLiteral("Ctrl+D")), &ElementList::cloneSprite);

    m_chooseSprites = [](QWidget *parent, const QString &caption, const QString &start, const QString &filter) {
        return GFileDialog::getOpenFileNames(parent, caption, start, filter);
    };
}

ElementList::~ElementList()
{
    delete m_proxy;
    m_proxy = nullptr;
    delete m_ui;
}

void ElementList::setModel(ElementListModel *model)
{
    m_model = model;
    m_proxy->setSourceModel(model);
    // Clearing the text also resets the proxy's filter through the textChanged slot, so the row 0
    // taken below is the first of the whole list.
    m_ui->filterLineEdit->clear();

    const QModelIndex first = m_proxy->index(0, 0);
    // Announced directly because an empty list leaves the current index invalid and
    // currentChanged() silent; the window then gets null. When there is a first row, the selection
    // below announces it once more.
    announceChoice(elementAt(first));

    QItemSelectionModel *selection = m_ui->elementList->selectionModel();
    selection->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
}

void ElementList::commitPendingEdit()
{
    QListView *view = m_ui->elementList;
    // Only the current row can be renamed in place: F2 and the double click edit it.
    const QModelIndex current = view->currentIndex();
    // For a row being renamed, indexWidget() returns its open editor.
    QWidget *editor = current.isValid() ? view->indexWidget(current) : nullptr;
    if (!editor)
        return;
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(current);
    // The commit comes first: closing the editor before it would drop the typed name.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Null without a model, for an invalid index and for an item that is not an Element, so callers
// have to check.
Element *ElementList::elementAt(const QModelIndex &proxyIndex) const
{
    if (!m_model || !proxyIndex.isValid())
        return nullptr;
    const QModelIndex source = m_proxy->mapToSource(proxyIndex);
    return dynamic_cast<Element *>(m_model->itemFromIndex(source));
}

void ElementList::announceChoice(Element *element)
{
    emit didSelectElement(element);
    // Counted after the window has taken the body: what the window committed on the way out of
    // the previous one is older than this choice.
    ++m_choices;
}

void ElementList::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    Element *element = elementAt(current);
    // The focus moves before the signal goes out, so a field that commits its value on losing the
    // focus does so while the window still has the previous body.
    m_ui->elementList->setFocus();
    if (m_redisplaying)
        emit didSelectElement(element);
    else
        announceChoice(element);
}

void ElementList::on_elementList_clicked(const QModelIndex &index)
{
    // A click on the row that is already current does not trigger currentChanged(), so it is
    // announced here; a click on another row is announced by both.
    announceChoice(elementAt(index));
}

// Dereferences e, so a body that has left the list must still exist when this runs.
void ElementList::redisplayElement(Element *e)
{
    QModelIndex source;
    // The body may have left the list (deleted) by the time the queued call arrives.
    if (e && m_model && e->QStandardItem::model() == m_model)
        source = m_model->indexFromItem(e);
    // setCurrentIndex() calls currentChanged() before it returns; the flag makes that call emit
    // without counting a choice of the user.
    m_redisplaying = true;
    m_ui->elementList->setCurrentIndex(m_proxy->mapFromSource(source));
    m_redisplaying = false;
    // Needed even after currentChanged(): that one stays silent if the row was already current,
    // and reports null if the filter hides the body. This last signal makes e the body shown.
    emit didSelectElement(e);
}

void ElementList::scheduleRedisplay(Element *e)
{
    // With m_choices at 4, scheduling A and then B posts one call, which shows B. A click in
    // between makes the count 5 and the call does nothing, unless another body is scheduled after
    // the click and records the 5.
    m_pendingRedisplay = e;
    m_pendingChoices = m_choices;
    if (m_redisplayPosted)
        return;
    m_redisplayPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the redisplay, so that a body scheduled by a receiver of its signal
            // posts a new call.
            m_redisplayPosted = false;
            if (m_pendingChoices == m_choices)
                redisplayElement(std::exchange(m_pendingRedisplay, nullptr));
        },
        Qt::QueuedConnection);
}

void ElementList::on_filterLineEdit_textChanged(const QString &text)
{
    m_proxy->setFilterFixedString(text);
}

void ElementList::openSprite()
{
    if (!m_model || m_addingSprites)
        return;
    // Stays set through the folder question, the dialog and the wait for the files. Each way to
    // end has to clear it, or later calls return at the check above.
    m_addingSprites = true;
    const QString start = GlobalSettings().value(QLatin1String(LastImportKey)).toString();
    // The chooser asks about the folder it starts in on this thread: that folder answers first.
    FileLook::chooserStart(
            this, start,
            [this](const QString &from) {
                // The dialog runs its own event loop, in which the panel can be destroyed; no
                // member may be touched after it without this check.
                const QPointer<ElementList> guard(this);
                const QStringList files = m_chooseSprites(this, tr("Open Image"), from, tr("Image Files (*.png *.jpg *.bmp)"));
                if (!guard)
                    return;
                if (files.isEmpty())
                    m_addingSprites = false;
                else
                    addWhenAnswered(files);
            },
            [this](const QString &path) { tellSilence(path); }, [this] { m_addingSprites = false; });
}

void ElementList::addWhenAnswered(const QStringList &files)
{
    // A destroyed model turns this null, whereas a plain pointer could match a new model made at
    // the same address.
    const QPointer<ElementListModel> model(m_model);
    FileLook::await(
            this,
            [files](FileLook::Looker &looker) {
                for (const QString &file : files)
                    looker.isFile(file);
            },
            [this, files, model] {
                m_addingSprites = false;
                // Another project may have come meanwhile: the files were chosen for this one.
                if (!model || model != m_model)
                    return;
                // last() needs a non-empty list; openSprite() passes on only such lists.
                GlobalSettings().setValue(QLatin1String(LastImportKey), files.last());
                m_model->addSpritesFromFiles(files);
            },
            [this](const QString &path) { tellSilence(path); });
}

void ElementList::tellSilence(const QString &path)
{
    if (auto *frame = qobject_cast<GMainWindow *>(window()))
        frame->tellSilence(path);
}

void ElementList::deleteSprite()
{
    if (!m_model)
        return;
    // A commit can rename the body and so move its row; the selection is read only afterwards.
    commitPendingEdit();
    // The bodies are collected before the first one is deleted, because each removal changes the
    // rows the indexes refer to.
    QList<Element *> elements;
    const QModelIndexList rows = m_ui->elementList->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : rows) {
        if (Element *element = elementAt(index))
            elements.append(element);
    }
    for (Element *element : elements)
        m_model->deleteElement(element);
}

void ElementList::cloneSprite()
{
    if (!m_model)
        return;
    // Committed first, so that the model already has the typed name when it clones the body.
    commitPendingEdit();
    const QModelIndexList rows = m_ui->elementList->selectionModel()->selectedRows(0);
    // Each clone may insert a row and shift those after it; persistent indexes follow their items,
    // plain ones would not.
    QList<QPersistentModelIndex> sources;
    for (const QModelIndex &index : rows)
        sources.append(m_proxy->mapToSource(index));
    for (const QPersistentModelIndex &source : sources)
        m_model->cloneElement(source);
}

void ElementList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}
