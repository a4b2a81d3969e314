/*
 * Escapes a string byte by byte, so the result is plain ASCII whatever the input's encoding.
 */
#include "output/xmltext.h"

#include <cstdio>

std::string XmlText(const std::string& s) {
    std::string out;
    // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass for
    // control bytes.
    for (unsigned char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += '?';
                } else if (c >= 0x80) {
                    char buf[16];
                    snprintf(buf, sizeof buf, "&#x%X;", c);
                    out += buf;
                } else {
                    out += (char)c;
                }
        }
    }
    return out;
}
