// For the window's tests and bench: TOLVANE_TEST_PROBE names a file holding
// the body of an async function, run in the page after every load; its
// result is printed on stdout as "tolvane-probe JSON".
#pragma once

#include <webkit2/webkit2.h>

namespace tolvane::shell {

void install_test_probe(WebKitWebView* view, const char* probe_file);

}  // namespace tolvane::shell
