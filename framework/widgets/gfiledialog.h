#pragma once

#include <QCoreApplication>
#include <QFileDialog>
#include <QMap>
#include <QStringList>

#include <functional>

// The file types a file dialog offers: extensions in order, each with its leading dot, and a
// description per extension.
struct GFileFilterSpec
{
    QStringList extensions;
    QMap<QString, QString> descriptions;

    // Appends the extension; a later description for the same extension replaces the earlier.
    void addType(const QString &extension, const QString &description)
    {
        extensions.append(extension);
        descriptions.insert(extension, description);
    }
    void clear()
    {
        extensions.clear();
        descriptions.clear();
    }
};

using GFileTypeList = GFileFilterSpec;

// The framework's one entry point for file and folder choosers. Builds filter texts from file
// types and returns every path in composed Unicode form. Static only; GUI thread.
class GFileDialog
{
    Q_DECLARE_TR_FUNCTIONS(GFileDialog)

public:
    static QString filterString(const GFileFilterSpec &spec, bool addAllFiles,
                                bool addAllKnownTypes);

    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                   const GFileFilterSpec &spec, bool addAllFiles,
                                   bool addAllKnownTypes,
                                   QFileDialog::Options options = QFileDialog::Options());
    static QStringList getOpenFileNames(QWidget *parent, const QString &caption,
                                        const QString &dir, const QString &filter,
                                        QString *selectedFilter = nullptr,
                                        QFileDialog::Options options = QFileDialog::Options());
    static QStringList getOpenFileNamesForTypes(QWidget *parent, const QString &caption,
                                                const QString &dir, const GFileFilterSpec &spec,
                                                bool addAllFiles, bool addAllKnownTypes,
                                                QFileDialog::Options options =
                                                    QFileDialog::Options());
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                   const GFileFilterSpec &spec, bool addAllFiles,
                                   bool addAllKnownTypes,
                                   QFileDialog::Options options = QFileDialog::Options());
    static QString getExistingDirectory(QWidget *parent, const QString &caption,
                                        const QString &dir,
                                        QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    static QStringList shellIconOverlayHandlers();
    static bool useWidgetDialogs();
    // Whether any of the given overlay handler names forces the widget-based dialogs.
    static bool handlersNeedWidgetDialogs(const QStringList &handlers);

    static QString runSaveDialog(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, const QString &defaultSuffix,
                                 QFileDialog::Options options);
    static QString suffixWithoutDot(const QString &extension);

    static void setResultNotification(const std::function<void(bool)> &notification);

private:
    static void notifyResult(const QString &result);
};
