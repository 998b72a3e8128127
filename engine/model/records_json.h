// Reading the records from the JSON the interface sends. Tolerant on purpose:
// a missing field takes the application's default, numbers may arrive as
// text, and a value of the wrong kind never aborts the reading.
#pragma once

#include <string_view>

#include "model/records.h"

namespace boost::json {
class value;
}

namespace tolvane::engine::model {

Ligne ligne_from_json(const boost::json::value& v);
Acompte acompte_from_json(const boost::json::value& v);
Client client_from_json(const boost::json::value& v);
Profil profil_from_json(const boost::json::value& v);
Devis devis_from_json(const boost::json::value& v);
Facture facture_from_json(const boost::json::value& v);

}  // namespace tolvane::engine::model
