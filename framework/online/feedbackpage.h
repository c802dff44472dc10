#ifndef FEEDBACKPAGE_H
#define FEEDBACKPAGE_H

#include <QWidget>

class QVBoxLayout;

// One page of the feedback dialog: a picture at the left and a column that the dialog fills
// with the page's fields. Owned by its parent (the tab widget or the dialog).
class FeedbackPage : public QWidget
{
public:
    FeedbackPage(QWidget *parent, const QString &pictureName);

    QVBoxLayout *fieldColumn() const { return m_fields; }

private:
    QVBoxLayout *m_fields;
};

#endif
