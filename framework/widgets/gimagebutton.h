#pragma once

#include <QToolButton>

// Borderless tool button that shows only its icon, lit by the palette's light colour under the
// pointer. Owned by its parent widget.
class GImageButton : public QToolButton
{
public:
    explicit GImageButton(const QIcon &icon, QWidget *parent = nullptr);
};
