/*
 * Starts a parameter as no bitfield, with a bitfield size of zero.
 */
#include "exporterparameter.h"

ExporterParameter::ExporterParameter()
    : isBitfield(false)
    , bitfieldSize(0)
{
}
