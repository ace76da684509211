/*
 * Looks a label up in a schema table, first match winning.
 */
#include "Class_DlgSchema.h"

int SchemaPlace(TDlgSchema Schema, std::string_view Label)
{
  for (size_t Place = 0; Place < Schema.size(); ++Place)
    if (SameLabel(Label, Schema[Place].Label))
      return static_cast<int>(Place);
  return -1;
}
