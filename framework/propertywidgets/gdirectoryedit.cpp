/*
 * Keeps a folder path in step between a text field, a bound property and the folder dialog. Typed
 * text arrives in stringChanged() and a chosen folder in triggerDialog(); both hand it to
 * setValue(), which updates the field and the bound property where they differ. The path has no
 * member of its own: value() builds it from the field's text.
 */
#include "gdirectoryedit.h"

#include "gimagebutton.h"
#include "glineedit.h"
#include "gsettings.h"
#include "iconcatalogue.h"
#include "svgicon.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>

GDirectoryEdit::GDirectoryEdit(QWidget *parent)
    : GAbstractFilePathEdit(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lineEdit = new GLineEdit(this);
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_lineEdit);
    layout->addWidget(m_lineEdit);
    connect(m_lineEdit, &GLineEdit::stringValueChanged, this, &GDirectoryEdit::stringChanged);
    m_button = new GImageButton(svgIcon(TovIcons::SmallFolder), this);
    m_button->setToolTip(tr("Open file selector"));
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::pressed, this, &GDirectoryEdit::triggerDialog);
}

void GDirectoryEdit::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    // The slot is named by its normalised signature, in which const GFileName & reads GFileName.
    // The compiler does not check this text, so it must change together with the slot.
    GPropertyWidget::bindProperty<GFileName>(object, propertyName, this, "setValue(GFileName)",
                                             writeOnly);
}

GFileName GDirectoryEdit::value() const
{
    return GFileName(m_lineEdit->text());
}

QString GDirectoryEdit::placeholderText() const
{
    return m_lineEdit->placeholderText();
}

void GDirectoryEdit::setPlaceholderText(const QString &text)
{
    m_lineEdit->setPlaceholderText(text);
}

void GDirectoryEdit::setValue(const GFileName &filename)
{
    if (m_lineEdit->text() != filename.toString()) {
        m_lineEdit->setText(filename);
        emit valueChanged(filename);
    }
    // Written only when it differs: a model that notifies on every write would otherwise call
    // this again through the binding without end.
    if (isBoundObjectAlive()
        && readProperty<GFileName>(boundObject(), boundPropertyName()) != filename)
        writeBoundProperty(QVariant::fromValue(filename));
}

void GDirectoryEdit::setError(const QString &)
{
}

void GDirectoryEdit::setDialogTitle(const QString &dialogTitle)
{
    m_dialogTitle = dialogTitle;
}

void GDirectoryEdit::setDialogFileTypes(const QString &fileTypes)
{
    m_dialogFileTypes = fileTypes;
}

void GDirectoryEdit::stringChanged(const QString &text)
{
    // When the field already holds this text, setValue() emits nothing and only brings the
    // property up to date, so the signal has to come from here.
    setValue(GFileName(text));
    emit valueChanged(GFileName(text));
}

void GDirectoryEdit::triggerDialog()
{
    const QString key = lastFolderKey(m_propertyName);
    QString start;
    if (!m_lineEdit->text().isEmpty())
        start = QFileInfo(m_lineEdit->text()).absoluteFilePath();
    else if (!key.isEmpty())
        start = GSettings().value(key).toString();
    // Last resort, reached when neither the field nor the settings gave a path. A missing
    // placeholder folder still helps if its parent exists: for /opt/tool/bin with only /opt/tool
    // present, the dialog gets /opt/tool.
    if (start.isEmpty() && !placeholderText().isEmpty()) {
        const QFileInfo placeholder(placeholderText());
        if (placeholder.exists())
            start = placeholder.absoluteFilePath();
        else if (QFileInfo::exists(placeholder.absolutePath()))
            start = placeholder.absolutePath();
    }
    GFilePathDialogRequest request;
    request.kind = GFilePathDialogRequest::Directory;
    request.parent = this;
    request.title = m_dialogTitle;
    request.startPath = start;
    const QString folder = runDialog(request);
    if (folder.isEmpty())
        return;
    // The chosen folder itself is remembered, not its parent, and is offered again once the field
    // is empty.
    if (!key.isEmpty())
        GSettings().setValue(key, QFileInfo(folder).absoluteFilePath());
    setValue(GFileName(folder));
}
