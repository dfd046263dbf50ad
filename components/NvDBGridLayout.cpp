// The grid's link to the placement storage of its form: the working column layout is written
// and read with the form's placement.

#include "FormPlacement.h"
#include "GridLayout.h"
#include "NvDBGrid.h"

void TNvDBGrid::SetIniNvStorage(QObject* storage)
{
    if (m_iniNvStorage == storage)
        return;
    if (m_iniNvStorage)
        disconnect(m_iniNvStorage, nullptr, this, nullptr);
    m_iniNvStorage = storage;
    auto* placement = qobject_cast<TFormPlacement*>(storage);
    if (!placement)
        return;
    // A grid without a name has no section of its own.
    connect(placement, &TFormPlacement::SavePlacement, this, [this, placement](QSettings& settings) {
        if (!objectName().isEmpty())
            GridLayout::Write(*this, settings, GridLayout::WorkingSection(*this, placement->IniSection()));
    });
    connect(placement, &TFormPlacement::RestorePlacement, this, [this, placement](QSettings& settings) {
        if (!objectName().isEmpty())
            GridLayout::Read(*this, settings, GridLayout::WorkingSection(*this, placement->IniSection()));
    });
}
