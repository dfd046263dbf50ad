#!/usr/bin/env bash
# Starts a private OpenLDAP server (slapd) for the tests and the benchmark, on loopback only.
#   scripts/ldap-start.sh DIR PORT TLSPORT LDIF
# Listens on ldap://127.0.0.1:PORT (StartTLS offered), ldaps://127.0.0.1:TLSPORT, and on
# ldap://127.0.0.2:PORT, an address the server's certificate does not name. The
# suffix is dc=example,dc=org, filled from LDIF (replacing what an earlier start of DIR held);
# the schema knows inetOrgPerson and the Active Directory attributes of ldap-ad.schema. Anyone
# may read, userPassword only serves binds. Under DIR it keeps the configuration, the database,
# slapd.pid and slapd.log, and, made once by openssl, a certificate authority ca.pem, the
# server's certificate signed by it for 127.0.0.1 and localhost, and other-ca.pem, an authority
# that signed nothing here. VELM_LDAP_MAX_PAGE caps the entries of one page of a paged search
# (Active Directory's cap is 1000; default 100, so that a few hundred people take pages).
# A server an earlier start left running in DIR is stopped first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mkdir -p "$1" && cd "$1" && pwd)
port=$2
tlsport=$3
ldif=$4
max_page=${VELM_LDAP_MAX_PAGE:-100}

"$here/ldap-stop.sh" "$dir"

if [ ! -f "$dir/server.pem" ] || [ ! -f "$dir/other-ca.pem" ]; then
  (
    cd "$dir"
    umask 077
    ca() { # key, certificate, name
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
        -keyout "$1" -out "$2" -subj "/CN=$3" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        2>/dev/null
    }
    ca ca.key ca.pem "Velm test CA"
    ca other-ca.key other-ca.pem "Velm other CA"
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
    printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=CA:FALSE" \
      "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
      -extfile server.ext -out server.pem 2>/dev/null
    chmod 644 ca.pem other-ca.pem server.pem
  )
fi

cat >"$dir/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
include $here/ldap-ad.schema
pidfile $dir/slapd.pid
argsfile $dir/slapd.args
modulepath /usr/lib/ldap
moduleload back_mdb
TLSCACertificateFile $dir/ca.pem
TLSCertificateFile $dir/server.pem
TLSCertificateKeyFile $dir/server.key
sizelimit size.soft=$max_page size.hard=$max_page size.pr=$max_page size.prtotal=unlimited
database mdb
suffix "dc=example,dc=org"
directory $dir/data
maxsize 4294967296
index objectClass eq
access to attrs=userPassword by anonymous auth by self read by * none
access to * by * read
CONF

rm -rf "$dir/data"
mkdir -p "$dir/data"
slapadd -q -f "$dir/slapd.conf" -l "$ldif" >"$dir/slapadd.log" 2>&1 || {
  echo "slapadd refused $ldif; see $dir/slapadd.log" >&2
  exit 1
}

# 127.0.0.2 is loopback too, and a name the certificate does not give.
slapd -f "$dir/slapd.conf" -h "ldap://127.0.0.1:$port/ ldaps://127.0.0.1:$tlsport/ ldap://127.0.0.2:$port/" \
  -s 0 -d 0 >"$dir/slapd.log" 2>&1 &
server=$!
# The pid file is written once the ports are taken: another server answering on the port
# is not taken for this one.
for _ in $(seq 1 100); do
  if [ "$(cat "$dir/slapd.pid" 2>/dev/null)" = "$server" ] &&
     ldapsearch -x -H "ldap://127.0.0.1:$port" -b "" -s base -LLL namingContexts >/dev/null 2>&1; then
    exit 0
  fi
  kill -0 "$server" 2>/dev/null || { echo "slapd stopped at start; see $dir/slapd.log" >&2; exit 1; }
  sleep 0.1
done
echo "slapd did not answer within 10 s; see $dir/slapd.log" >&2
kill "$server" 2>/dev/null
exit 1
