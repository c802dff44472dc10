#ifndef ABOUT_H
#define ABOUT_H

#include <QDialog>
#include <QPixmap>

#include <memory>

namespace Ui {
class About;
}

// The About dialog: the product picture as the whole background, the version over it and a
// small page of credits. Fixed size; whoever shows it owns it.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget *parent = nullptr);
    ~About() override;

    QString versionText() const;
    QString pageHtml() const;
    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Ui::About> m_ui;
    QPixmap m_picture;
};

// Runs the dialog modally, without parent, and destroys it when it closes.
void runAboutDialog();

#endif
