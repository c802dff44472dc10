#ifndef GFRAMEWORKSELECTOR_H
#define GFRAMEWORKSELECTOR_H

#include <QDialog>
#include <QList>

class IFrameworkDescription;
class QItemSelectionModel;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace Ui {
class GFrameworkSelector;
}

// Modal dialog in which the user picks one framework (target data format) from a searchable list
// grouped under "popular", "generic" and "all"; deprecated entries of the complete list disappear
// as soon as the user searches. Given a current framework it converts: that framework is
// preselected, OK reads "Convert" and the user may update the project settings to the recommended
// values. The caller runs it with exec and reads selectedFrameworkId and applyDefaults.
class GFrameworkSelector : public QDialog
{
    Q_OBJECT

public:
    GFrameworkSelector(QWidget *parent, const QList<IFrameworkDescription *> &popular,
                       const QList<IFrameworkDescription *> &generic, const QList<IFrameworkDescription *> &all,
                       const QString &currentFrameworkId);
    ~GFrameworkSelector() override;

    QString selectedFrameworkId() const { return m_selectedFrameworkId; }
    bool applyDefaults() const;
    void setTexts(const QString &title, const QString &label);

public slots:
    void createButtonClicked();
    void createExporterClicked();
    void frameworkSelectionChanged();
    void frameworkDoubleClicked(const QModelIndex &index);
    void setFilter(const QString &filter);
    void filterFinished();

private:
    void addHeader(const QString &name);
    void addEntries(const QList<IFrameworkDescription *> &entries, bool searchable);

    Ui::GFrameworkSelector *m_ui;
    QPushButton *m_okButton;
    QString m_selectedFrameworkId;
    QString m_currentFrameworkId;
    QSortFilterProxyModel *m_proxyModel;
    QStandardItemModel *m_sourceModel;
    QItemSelectionModel *m_selectionModel;
};

#endif
