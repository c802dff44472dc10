#pragma once

#include <QAbstractButton>

// Button drawn as bare text, or as a link that underlines under the pointer. The side-bar
// titles draw their text with it; owned by its parent widget.
class GTextButton : public QAbstractButton
{
public:
    explicit GTextButton(const QString &text, QWidget *parent = nullptr);
    explicit GTextButton(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setAlignment(int alignment);
    void setPadding(int padding);
    void setIndent(int indent);
    void setLinkStyle();

    int alignment() const { return m_alignment; }
    int padding() const { return m_padding; }
    int indent() const { return m_indent; }
    bool hasLinkStyle() const { return m_linkStyle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    bool m_linkStyle = false;
    int m_padding = 2;
    int m_indent = 0;
};
