#ifndef IMAGEDETAILS_H
#define IMAGEDETAILS_H

#include "observer.h"

#include <QPointF>
#include <QWidget>

#include <optional>

class Element;
class Exporter;

namespace Ui {
class ImageDetails;
}

// The image files, image size and anchor point of the selected body. It follows the body it
// shows as an observer, so anchor moves made elsewhere appear at once; the body belongs to the
// project.
class ImageDetails : public QWidget, public Observer
{
    Q_OBJECT

public:
    explicit ImageDetails(QWidget *parent = nullptr);
    ~ImageDetails() override;

    void observableChanged(Observable *observable) override;
    // Records an anchor value still being typed as its undo step.
    void commitPendingEdit();

signals:
    void didChangeImage(const QString &fileName);
    void layoutChanged();

public slots:
    void setElement(Element *e);
    void updateAnchorPoint();
    void updateImageList();
    void exporterChanged(Exporter *exporter);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_imageFileNameComboBox_currentIndexChanged(int index);
    void on_removeImageButton_clicked();
    void on_loadImageButton_clicked();
    void on_anchorAbsX_valueChanged(double value);
    void on_anchorAbsY_valueChanged(double value);
    void on_anchorRelX_valueChanged(double value);
    void on_anchorRelY_valueChanged(double value);
    void on_anchorAbsX_editingFinished();
    void on_anchorAbsY_editingFinished();
    void on_anchorRelX_editingFinished();
    void on_anchorRelY_editingFinished();
    void on_anchorPredefined_activated(int index);

private:
    void showElementAfresh();
    void beginAnchorEdit();
    void finishAnchorEdit();

    Ui::ImageDetails *m_ui;
    Element *m_element = nullptr;
    // Moves with every other body shown.
    int m_bodiesShown = 0;
    bool m_loading = false;
    bool m_updatingAnchor = false;
    // Where the anchor was when the current typed edit began; the edit becomes one undo step.
    std::optional<QPointF> m_editStart;
};

#endif
