// How amounts, dates, share capital and plain numbers print on documents.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::engine::documents {

// "1 234,50 €", "-80,00 €": plain spaces, two decimals; NaN prints 0.
std::string format_amount(double euros);
// The text with its spaces made non-breaking (U+00A0): an amount is never cut
// across two lines.
std::string unbreakable(std::string_view text);

// A unit price with the decimals it has, at least 2 and at most 4 (rounded
// there): "12,50 €", "12,3456 €", "0,125 €".
std::string format_unit_price(double euros);

// A quantity with up to 4 decimals, in the shortest form: 12.5, 3, 0.3333.
std::string format_quantity(double v);

// "5,5", "20": a percentage as written in French, up to 2 decimals.
std::string format_percent(double v);

// "2025-03-01" → "01/03/2025"; an empty or unreadable date → "-".
std::string format_date(std::string_view iso);

// Share capital as typed, or read as a number and printed as an amount.
std::string format_capital(std::string_view capital);

// Shortest form with a decimal point: 2.5, 5.5, 20.
std::string format_number(double v);

}  // namespace tolvane::engine::documents
