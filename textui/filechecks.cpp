#include "filechecks.h"

#include "boxes.h"

bool confirmTargetFile(std::string_view name, bool ask) {
  if (fileExists(name)) {
    if (!ask) return true;
    return askYesNo(16, 23, "", "Datei bereits vorhanden. Überschreiben"_cp);
  }
  if (canCreateFile(name)) return true;
  errorBox("Dateiname oder Laufwerk nicht ok!");
  return false;
}
