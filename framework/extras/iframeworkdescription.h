#ifndef IFRAMEWORKDESCRIPTION_H
#define IFRAMEWORKDESCRIPTION_H

#include <QIcon>
#include <QString>

// One framework (target data format) as the host application describes it to GFrameworkSelector.
class IFrameworkDescription
{
public:
    virtual ~IFrameworkDescription() = default;
    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    virtual QIcon icon() const = 0;
};

#endif
