#include "search/file_listing.h"

// As "%-13s:" cut after its 12th byte: the colon never reaches the record.
void make_name_field(const dos::FindData& entry, char field[kNameFieldBytes]) {
  size_t n = strnlen(entry.name, kNameFieldBytes - 1);
  memcpy(field, entry.name, n);
  memset(field + n, ' ', kNameFieldBytes - 1 - n);
  field[kNameFieldBytes - 1] = '\0';
}
