/*
 * Routes the text check to the plugged-in callbacks, passing the edit itself as their widget.
 */
#include "gpluggablevalidatinglineedit.h"

GPluggableValidatingLineEdit::GPluggableValidatingLineEdit(QWidget *parent)
    : GValidatingLineEdit(parent)
{
}

GValidationStateList GPluggableValidatingLineEdit::validateText(const QString &text)
{
    return GPluggableValidator<QString>::validate(this, text);
}
