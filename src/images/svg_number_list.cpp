/*
 * Reads a fixed count of numbers into an array, stopping at the first one that fails to scan; a
 * comma before each number after the first is optional.
 */
#include "images/svg_number_list.h"

bool scanNumberList(SVGScanner& scanner, double* numbers, int count, NumberPrecision precision) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            scanner.scanString(u",");  // white space before it is skipped by the scan itself
        // Single precision rounds each number to a float before it is stored as a double, so 0.1
        // is kept as 0.100000001490116.
        if (precision == NumberPrecision::Single) {
            float value = 0;
            if (!scanner.scanFloat(&value))
                return false;
            numbers[i] = value;
        } else if (!scanner.scanDouble(&numbers[i])) {
            return false;
        }
    }
    return true;
}
