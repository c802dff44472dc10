/*
 * Fills one list with three headed groups and keeps the id of the row the user accepts. Rows live
 * in a source model, a proxy filters them, and the selection model works on proxy indexes, so ids
 * are read through mapToSource. Typing sets the filter and clears the selection; finishing the
 * input selects the first row if it is selectable. Selection changes decide whether OK is enabled,
 * and OK or a double click stores the id before accept closes the dialog.
 */
#include "gframeworkselector.h"

#include "extrasservices.h"
#include "gframeworklistrenderdelegate.h"
#include "iframeworkdescription.h"
#include "ui_gframeworkselector.h"

#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace {

const int idRole = Qt::UserRole;
const int searchRole = Qt::UserRole + 1;
const int iconHeight = 32;

} // namespace

GFrameworkSelector::GFrameworkSelector(QWidget *parent, const QList<IFrameworkDescription *> &popular,
                                       const QList<IFrameworkDescription *> &generic,
                                       const QList<IFrameworkDescription *> &all, const QString &currentFrameworkId)
    : QDialog(parent, Qt::Sheet), m_ui(new Ui::GFrameworkSelector), m_currentFrameworkId(currentFrameworkId)
{
    m_ui->setupUi(this);
    m_okButton = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    setWindowModality(Qt::WindowModal);

    const bool convert = !currentFrameworkId.isEmpty();
    m_ui->applyDefaultsCheckbox->setVisible(convert);
    if (convert)
        m_okButton->setText(tr("Convert"));
    m_ui->filterLineEdit->setFocus();

    m_ui->createExporterLabel->setText(tr("Create your own data format..."));
    m_ui->createExporterLabel->setLinkStyle();
    connect(m_ui->createExporterLabel, &QAbstractButton::clicked, this, &GFrameworkSelector::createExporterClicked);
    connect(m_okButton, &QPushButton::clicked, this, &GFrameworkSelector::createButtonClicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_sourceModel = new QStandardItemModel(0, 1);
    m_proxyModel = new QSortFilterProxyModel;
    m_proxyModel->setSourceModel(m_sourceModel);
    m_proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Only searchable entries carry this role, so a typed filter hides the headers, the popular
    // and generic groups and the deprecated entries. An empty filter also matches rows without the
    // role, which shows the full list.
    m_proxyModel->setFilterRole(searchRole);
    m_selectionModel = new QItemSelectionModel(m_proxyModel);
    m_ui->frameworkList->setModel(m_proxyModel);
    m_ui->frameworkList->setSelectionModel(m_selectionModel);

    connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this,
            &GFrameworkSelector::frameworkSelectionChanged);
    connect(m_ui->frameworkList, &QAbstractItemView::doubleClicked, this, &GFrameworkSelector::frameworkDoubleClicked);
    connect(m_ui->filterLineEdit, &QLineEdit::textEdited, this, &GFrameworkSelector::setFilter);
    connect(m_ui->filterLineEdit, &QLineEdit::editingFinished, this, &GFrameworkSelector::filterFinished);
    auto *down = new QShortcut(QKeySequence::MoveToNextLine, m_ui->filterLineEdit);
    down->setContext(Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, &GFrameworkSelector::filterFinished);

    addHeader(tr("popular"));
    addEntries(popular, false);
    addHeader(tr("generic"));
    addEntries(generic, false);
    addHeader(tr("all"));
    addEntries(all, true);

    m_ui->frameworkList->setItemDelegate(new GFrameworkListRenderDelegate(this));
    // Without a preselected row no selection signal has come yet, so the button's state is set
    // here.
    frameworkSelectionChanged();
}

GFrameworkSelector::~GFrameworkSelector()
{
    // The view lets go of the models first. The selection model is a child of the proxy, so it
    // must be deleted before it; the other way round it would be deleted twice.
    m_ui->frameworkList->setModel(nullptr);
    delete m_selectionModel;
    delete m_proxyModel;
    delete m_sourceModel;
    delete m_ui;
}

bool GFrameworkSelector::applyDefaults() const
{
    return m_ui->applyDefaultsCheckbox->isChecked();
}

void GFrameworkSelector::setTexts(const QString &title, const QString &label)
{
    setWindowTitle(title);
    m_ui->selectFrameworkLabel->setText(label);
}

void GFrameworkSelector::addHeader(const QString &name)
{
    auto *item = new QStandardItem(QStringLiteral("---") + name);
    // Without flags a header is neither enabled nor selectable, which filterFinished relies on.
    item->setFlags(Qt::NoItemFlags);
    m_sourceModel->appendRow(item);
}

void GFrameworkSelector::addEntries(const QList<IFrameworkDescription *> &entries, bool searchable)
{
    for (IFrameworkDescription *entry : entries) {
        auto *item = new QStandardItem(entry->icon(), entry->displayName());
        item->setEditable(false);
        // 32 * 5 / 4 makes the row 40 pixels high, 8 more than the icon.
        item->setSizeHint(QSize(-1, iconHeight * 5 / 4));
        item->setData(entry->id(), idRole);
        if (searchable && !entry->displayName().contains(QLatin1String("deprecated"), Qt::CaseInsensitive))
            item->setData(entry->displayName(), searchRole);
        m_sourceModel->appendRow(item);
        // The first match wins: a framework listed under both popular and all is selected under
        // popular. The filter is still empty here, so mapFromSource finds the row.
        if (entry->id() == m_currentFrameworkId && !m_selectionModel->hasSelection())
            m_selectionModel->select(m_proxyModel->mapFromSource(item->index()), QItemSelectionModel::ClearAndSelect);
    }
    if (!entries.isEmpty())
        m_ui->frameworkList->setIconSize(QSize(iconHeight, iconHeight));
}

void GFrameworkSelector::setFilter(const QString &filter)
{
    m_proxyModel->setFilterFixedString(filter);
    m_selectionModel->clearSelection();
}

void GFrameworkSelector::filterFinished()
{
    m_ui->frameworkList->setFocus();
    const QModelIndex first = m_proxyModel->index(0, 0);
    // Unfiltered, the first row is the popular header, which cannot be selected, so the selection
    // is cleared. After a search that matches, it is the first hit.
    if (first.isValid() && (first.flags() & Qt::ItemIsSelectable))
        m_selectionModel->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        m_selectionModel->clearSelection();
}

void GFrameworkSelector::frameworkSelectionChanged()
{
    const bool selected = m_selectionModel->selectedIndexes().size() == 1;
    m_okButton->setEnabled(selected);
    m_okButton->setDefault(selected);
}

void GFrameworkSelector::createButtonClicked()
{
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    if (selected.isEmpty())
        return;
    m_selectedFrameworkId = m_proxyModel->mapToSource(selected.first()).data(idRole).toString();
    if (!m_selectedFrameworkId.isEmpty())
        accept();
}

void GFrameworkSelector::frameworkDoubleClicked(const QModelIndex &index)
{
    // A header has no id, so a double click on it yields an empty string and the dialog stays
    // open.
    m_selectedFrameworkId = m_proxyModel->mapToSource(index).data(idRole).toString();
    if (!m_selectedFrameworkId.isEmpty())
        accept();
}

void GFrameworkSelector::createExporterClicked()
{
    const QUrl url = ExtrasServices::customExporterUrl();
    // The link is empty without a catalogue, and the click then does nothing.
    if (url.isEmpty())
        return;
    QDesktopServices::openUrl(url);
}
