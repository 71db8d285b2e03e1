// One SNMPv1 GET through the Net-SNMP library, kept apart from the Windows
// headers (the library brings the system's own socket headers).
#pragma once

// 0: answered without error; 1: no answer, the session could not be
// opened, the OID could not be parsed or the exchange failed; 2: answered
// with an error status. Failures are reported on standard error, as the
// library's own tools do.
int SnmpGetExchange(const char* peerName, const char* community, const char* oidText);
