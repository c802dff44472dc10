#pragma once

#include "gpluggablevalidator.h"
#include "gvalidatinglineedit.h"

// A validating line edit whose checks are the ones its owner plugs in.
class GPluggableValidatingLineEdit : public GValidatingLineEdit,
                                     public GPluggableValidator<QString>
{
public:
    explicit GPluggableValidatingLineEdit(QWidget *parent = nullptr);

    GValidationStateList validateText(const QString &text) override;
};
