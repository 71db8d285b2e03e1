// The network searches for one model key, for a branch built without them:
// they find nothing.
#include "post_config_search.h"

void SearchNetPrintersIPv4(std::vector<NetPrintInfo>& found, const WCHAR*, const WCHAR*) { found.clear(); }

void SearchNetPrintersIPv6(std::vector<NetPrintInfo>& found, const WCHAR*) { found.clear(); }
