// "rentabilite-pdf": the report of the profitability page. Takes the scenario
// and the figures the page shows, answers the PDF with its file name.
#pragma once

#include "functions/functions_service.h"

namespace tolvane::server::functions {

void register_rentabilite_pdf(FunctionsService& service);

}  // namespace tolvane::server::functions
