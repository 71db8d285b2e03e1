// The SNMP exchange of the reachability check: a GET with a NULL value to
// the peer on the library's default time-out and retries.
#include "snmp_exchange.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstring>

namespace {
// The application setting by which the library's tools forbid repairing a
// request that the agent refused.
constexpr int kDontFixPdus = 0;
}  // namespace

int SnmpGetExchange(const char* peerName, const char* community, const char* oidText) {
  SOCK_STARTUP;
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  session.peername = const_cast<char*>(peerName);
  session.community = reinterpret_cast<u_char*>(const_cast<char*>(community));
  session.community_len = strlen(community);
  netsnmp_session* ss = snmp_open(&session);
  if (!ss) {
    snmp_sess_perror("snmpget", &session);
    SOCK_CLEANUP;
    return -1;  // the caller traces the open failure
  }
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  oid name[MAX_OID_LEN];
  size_t nameLength = MAX_OID_LEN;
  if (!snmp_parse_oid(oidText, name, &nameLength)) {
    snmp_perror(oidText);
    snmp_free_pdu(pdu);
    snmp_close(ss);
    SOCK_CLEANUP;
    return -2;
  }
  snmp_add_null_var(pdu, name, nameLength);
  int result = 1;
  for (;;) {
    netsnmp_pdu* response = nullptr;
    int status = snmp_synch_response(ss, pdu, &response);
    pdu = nullptr;
    if (status == STAT_SUCCESS && response && response->errstat == SNMP_ERR_NOERROR) {
      result = 0;
    } else if (status == STAT_SUCCESS && response) {
      fprintf(stderr, "Error in packet\nReason: %s\n", snmp_errstring(static_cast<int>(response->errstat)));
      result = 2;
      if (!netsnmp_ds_get_boolean(NETSNMP_DS_APPLICATION_ID, kDontFixPdus)) {
        pdu = snmp_fix_pdu(response, SNMP_MSG_GET);
      }
    } else if (status == STAT_TIMEOUT) {
      fprintf(stderr, "Timeout: No Response from %s.\n", session.peername);
      result = 1;
    } else {
      snmp_sess_perror("snmpget", ss);
      result = 1;
    }
    if (response) snmp_free_pdu(response);
    // A repaired request without bindings is not sent.
    if (!pdu) break;
    if (!pdu->variables) {
      snmp_free_pdu(pdu);
      break;
    }
  }
  snmp_close(ss);
  SOCK_CLEANUP;
  return result;
}
