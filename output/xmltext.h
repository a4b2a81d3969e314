// Names as text in XML and HTML (the picture, the report page): a name from a FASTA header or
// a file name can hold any byte, and none of them may become markup.
#ifndef OUTPUT_XMLTEXT_H
#define OUTPUT_XMLTEXT_H

#include <string>

// Text for an XML or HTML attribute or element: markup characters escaped, control bytes as
// '?', bytes above 127 as character references.
std::string XmlText(const std::string& s);

#endif
