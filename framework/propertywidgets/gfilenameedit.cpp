/*
 * Keeps a file path in step between a text field, a bound property and an open or save dialog.
 * Typed text reaches setValue() through stringChanged(), which then announces it; a path chosen in
 * triggerDialog() takes the same setter and is announced by fileSelected(). The field also runs
 * the checks plugged into this editor. File types, mode, title and start folders are only stored
 * by their setters and read when the dialog opens.
 */
#include "gfilenameedit.h"

#include "gimagebutton.h"
#include "glineedit.h"
#include "gsettings.h"
#include "iconcatalogue.h"
#include "svgicon.h"

#include <QFileInfo>
#include <QHBoxLayout>

GFileNameEdit::GFileNameEdit(QWidget *parent)
    : GAbstractFilePathEdit(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lineEdit = new GLineEdit(this);
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_lineEdit);
    layout->addWidget(m_lineEdit);
    // The checks added to this editor are shown by its field.
    m_lineEdit->addValidator(this, &GFileNameEdit::runOwnChecks);
    connect(m_lineEdit, &GLineEdit::stringValueChanged, this, &GFileNameEdit::stringChanged);
    m_button = new GImageButton(svgIcon(TovIcons::SmallFolder), this);
    m_button->setToolTip(tr("Open file selector"));
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &GFileNameEdit::triggerDialog);
}

GValidationStateList GFileNameEdit::runOwnChecks(QWidget *, QString text)
{
    // The checks receive this editor as their widget, not the inner field that triggered them.
    return GPluggableValidator<QString>::validate(this, text);
}

void GFileNameEdit::bindProperty(QObject *object, const char *propertyName, bool writeOnly)
{
    GPropertyWidget::bindProperty<GFileName>(object, propertyName, this, "setValue(GFileName)",
                                             writeOnly);
}

GFileName GFileNameEdit::value() const
{
    return GFileName(m_lineEdit->text());
}

void GFileNameEdit::setPlaceholderText(const QString &text)
{
    m_lineEdit->setPlaceholderText(text);
}

bool GFileNameEdit::hasKnownExtension(const QString &path) const
{
    // The comparison respects case, so photo.PNG does not match .png. Without configured types the
    // answer is false.
    for (const QString &extension : m_fileTypes.extensions) {
        if (path.endsWith(extension, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString GFileNameEdit::propertyName() const
{
    return m_propertyName ? QString::fromLatin1(m_propertyName) : QString();
}

void GFileNameEdit::setValue(const GFileName &filename)
{
    if (m_lineEdit->text() != filename.toString())
        m_lineEdit->setText(filename);
    // Writing only a differing value ends the round trip in which a notifying property calls this
    // slot again.
    if (isBoundObjectAlive()
        && readProperty<GFileName>(boundObject(), boundPropertyName()) != filename)
        writeBoundProperty(QVariant::fromValue(filename));
}

void GFileNameEdit::setValue(const QString &filename)
{
    setValue(GFileName(filename));
}

void GFileNameEdit::cleanPressed()
{
    setValue(GFileName());
}

void GFileNameEdit::setDialogTitle(const QString &dialogTitle)
{
    m_dialogTitle = dialogTitle;
}

void GFileNameEdit::setFileFilter(const QString &filter, const QString &description,
                                  bool addMatchAllFilter)
{
    m_fileTypes.clear();
    QString extension = filter;
    // Only a leading star is dropped: *.txt becomes .txt, while txt stays without a point.
    if (extension.startsWith(QLatin1Char('*')))
        extension.remove(0, 1);
    m_fileTypes.addType(extension, description);
    m_addMatchAll = addMatchAllFilter;
}

void GFileNameEdit::setFileExtensions(const QStringList &extension, const QString &description,
                                      bool addMatchAllFilter)
{
    // Earlier types are dropped, so the last call to this method or setFileFilter() decides the
    // list.
    m_fileTypes.clear();
    for (const QString &entry : extension)
        m_fileTypes.addType(QLatin1Char('.') + entry, description);
    m_addMatchAll = addMatchAllFilter;
}

void GFileNameEdit::setDefaultDirectory(const QString &dir)
{
    m_defaultDirectory = dir;
}

void GFileNameEdit::setSuggestedSaveName(const QString &suggestedPath)
{
    m_suggestedSaveName = suggestedPath;
}

void GFileNameEdit::stringChanged(const QString &value)
{
    setValue(GFileName(value));
    emit valueChanged(GFileName(value));
}

void GFileNameEdit::revalidate()
{
    m_lineEdit->revalidate();
}

void GFileNameEdit::triggerDialog()
{
    // Computed once, so that the folder is read and stored under the same key; an empty key means
    // nothing is remembered.
    const QString key = lastFolderKey(m_propertyName);
    const QString text = m_lineEdit->text();
    QString start;
    if (!text.isEmpty()) {
        // A path ending in .app, as macOS application bundles have, is a folder on disk, so the
        // dialog gets the folder that holds it.
        start = text.endsWith(QLatin1String(".app"), Qt::CaseSensitive)
                ? QFileInfo(text).absolutePath()
                : QFileInfo(text).absoluteFilePath();
    } else if (m_mode == SaveMode && !m_suggestedSaveName.isEmpty()) {
        // A suggested name outranks the remembered folder, but only for saving and only while the
        // field is empty.
        start = m_suggestedSaveName;
    } else if (!key.isEmpty()) {
        start = GSettings().value(key).toString();
    }
    // A file that does not exist yet is kept as long as its folder does: /data/out/new.txt stays
    // if /data/out exists. If both are missing, the default directory takes over.
    if (start.isEmpty()
        || (!QFileInfo::exists(start) && !QFileInfo::exists(QFileInfo(start).absolutePath())))
        start = m_defaultDirectory;

    GFilePathDialogRequest request;
    request.kind = m_mode == SaveMode ? GFilePathDialogRequest::SaveFile
                                      : GFilePathDialogRequest::OpenFile;
    request.parent = this;
    request.title = m_dialogTitle;
    request.startPath = start;
    request.fileTypes = m_fileTypes;
    request.addAllFiles = m_addMatchAll;
    const QString path = runDialog(request);
    // An empty path leaves the field, the property and the remembered folder unchanged.
    if (path.isEmpty())
        return;
    // Only the folder is stored: choosing /data/out/a.txt remembers /data/out.
    if (!key.isEmpty())
        GSettings().setValue(key, QFileInfo(path).absolutePath());
    setValue(GFileName(path));
    emit fileSelected(GFileName(path));
}
