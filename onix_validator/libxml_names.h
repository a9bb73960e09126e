#pragma once
// Names of libxml2's error domains and codes, as libxml2's header spells them without "XML_".
#include <string>

namespace kalvet {

// "SCHEMASV" for XML_FROM_SCHEMASV; the number itself for a domain this libxml2 does not know.
std::string domain_name(int domain);
// "SCHEMAV_CVC_COMPLEX_TYPE_2_4" for that code, read in the numbering of its domain (RELAX NG
// validity errors number their codes apart); the number itself for an unknown code.
std::string error_code_name(int domain, int code);

}  // namespace kalvet
