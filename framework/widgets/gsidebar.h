#pragma once

#include <QList>
#include <QScrollArea>

class GSettingsBase;
class GSideBarBox;
class QSplitter;
class QVBoxLayout;

// Vertical scroll area holding a column of side-bar boxes, stacked in a plain layout or in a
// splitter. The column owns the boxes; the bar can save and restore which are open.
class GSideBar : public QScrollArea
{
    Q_OBJECT

public:
    explicit GSideBar(QWidget *parent = nullptr, bool useSplitter = false);

    void addBox(GSideBarBox *box);
    void addStretch();
    void addWidget(QWidget *widget);
    QList<GSideBarBox *> boxes() const { return m_boxes; }
    QSplitter *splitter() const { return m_splitter; }

    QSize minimumSizeHint() const override;

    void saveState(GSettingsBase &settings) const;
    void restoreState(GSettingsBase &settings);

private slots:
    void onScroll(int pos);

private:
    QVBoxLayout *m_layout = nullptr;
    QSplitter *m_splitter = nullptr;
    QList<GSideBarBox *> m_boxes;
};
