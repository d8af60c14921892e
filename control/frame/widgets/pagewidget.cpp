/*
 * Records the page's editable flag and passes it to setEditingEnabled, then sets every property
 * panel and attribute grid below the page, however deeply nested, to the opposite read-only state.
 */
#include "pagewidget.h"

#include "control/frame/widgets/attributegrid.h"
#include "control/frame/widgets/pagecommands.h"
#include "control/frame/widgets/propertypanel.h"

void PageWidget::setEditable(bool editable) {
    m_editable = editable;
    setEditingEnabled(this, editable);
    for (PropertyPanel *panel : findChildren<PropertyPanel *>()) {
        panel->setReadOnly(!editable);
    }
    for (AttributeGrid *grid : findChildren<AttributeGrid *>()) {
        grid->setReadOnly(!editable);
    }
}
