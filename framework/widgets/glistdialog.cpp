/*
 * Shows a message, a list of lines and buttons added one by one by the caller. Each added line
 * also enlarges the dialog through fitToContents(), which keeps the running size in m_wantedSize.
 * A click travels through the button group as the button's id and becomes the dialog's result.
 */
#include "glistdialog.h"

#include "ui_glistdialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPushButton>

#include <algorithm>

GListDialog::GListDialog(QWidget *parent, const QString &title, const QString &message)
    : QDialog(parent)
    , m_form(new Ui::GListDialog)
    , m_wantedSize(-1, -1)
{
    m_form->setupUi(this);
    setWindowTitle(title);
    m_form->mLabel->setText(message);
    m_form->mList->setSelectionMode(QAbstractItemView::NoSelection);
    connect(&m_buttonGroup, &QButtonGroup::idClicked, this, &GListDialog::buttonClicked);
}

GListDialog::~GListDialog()
{
    // Frees only the struct of pointers; the widgets it points to are children of the dialog and
    // go with it.
    delete m_form;
}

void GListDialog::addButton(const QString &text, int id)
{
    auto *button = new QPushButton(text, this);
    m_buttonGroup.addButton(button, id);
    m_form->mButtonLayout->addWidget(button);
}

void GListDialog::addItem(const QString &text)
{
    m_form->mList->insertItem(m_form->mList->count(), text);
    fitToContents(text);
}

void GListDialog::addIconItem(const QIcon &icon, const QString &text)
{
    m_form->mList->insertItem(m_form->mList->count(), new QListWidgetItem(icon, text));
    fitToContents(text);
}

// Grows the dialog with its lines, but never beyond the window it is shown over.
void GListDialog::fitToContents(const QString &text)
{
    const QFontMetrics metrics(m_form->mList->font());
    // The height adds up per line while the width keeps the widest one. With a font height of 16,
    // the first line takes the height from -1 to 18, and the target becomes 168 high.
    m_wantedSize.setHeight(m_wantedSize.height() + metrics.height() + 3);
    m_wantedSize.setWidth(std::max(m_wantedSize.width(), metrics.horizontalAdvance(text) + 40));
    const QSize target(m_wantedSize.width() + 60, m_wantedSize.height() + 150);
    const QWidget *active = QApplication::activeWindow();
    const QSize bound = active ? active->size() : QSize(640, 480);
    resize(target.boundedTo(bound));
}

void GListDialog::buttonClicked(int id)
{
    done(id);
}
