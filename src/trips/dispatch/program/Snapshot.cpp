#include "trips/dispatch/program/Snapshot.h"

namespace pellavo::program {

ResultadoInstantanea Guardar_Prescripciones(db::Connection&, const planning::ListadoViajes&,
                                            const planning::EntradasViajes&) {
    // Stored by the snapshot's own implementation; until then nothing is written.
    return {true, 0, {}};
}

}  // namespace pellavo::program
