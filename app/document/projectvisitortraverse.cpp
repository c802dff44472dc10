/*
 * Walks the model's rows and each element's fixtures, handing this visitor on through accept; a
 * row that yields no element is skipped.
 */
#include "projectvisitortraverse.h"

#include "element.h"
#include "elementlistmodel.h"
#include "fixture.h"

void ProjectVisitorTraverse::visitElement(Element *element)
{
    const QList<Fixture *> fixtures = element->fixtures();
    for (Fixture *fixture : fixtures)
        fixture->accept(*this);
}

void ProjectVisitorTraverse::visitModel(ElementListModel *model)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (Element *element = model->elementAt(row))
            element->accept(*this);
    }
}
