#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "gmainwindow.h"

#include <memory>

class ElementListModel;
class GToolBar;
class QListView;
class QMenu;
class QSplitter;

// The application's document window: one project, its menus and tool bar. For now its centre
// shows the project's bodies; the editing panels take their places in the splitter.
class MainWindow : public GMainWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool loadDocument(const QString &fileName) override;
    bool writeDocument(const QString &fileName) override;
    bool isModified() const override;
    QString exporterName() const override;

    ElementListModel *model() const { return m_model.get(); }
    void setModel(std::unique_ptr<ElementListModel> model);

protected:
    void saveExtraWindowSettings(GSettings &settings) override;
    void restoreExtraWindowSettings(GSettings &settings) override;

private:
    void createMenus();

    std::unique_ptr<ElementListModel> m_model;
    QSplitter *m_splitter;
    QListView *m_bodyList;
    std::unique_ptr<GToolBar> m_toolBar;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
};

#endif
