// Reads any bytes as an encrypted layout-2 body, with the right password or a wrong one: the
// encryption record, the key check, the sealed directory and every sealed piece. The head's
// check value is made to match; the key is derived once per salt (PBKDF2 is the system's and
// slow by design), and inputs asking more than the least rounds are skipped.
// Input: one byte (even: the password "fuzz", odd: a wrong one), then the body.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "layout2_fuzz_common.h"

namespace {

// The key of the last salt and password seen.
const lumo::Layout2Key* KeyFor(const lumo::Layout2Head& head, bool right) {
  static lumo::Layout2Key key;
  static uint8_t salt[lumo::kLayout2SaltSize];
  static int made = -1;
  if (made == static_cast<int>(right) && !memcmp(salt, head.crypt.Salt(), sizeof salt)) return &key;
  const char* password = right ? "fuzz" : "zzuf";
  if (!lumo::DeriveLayout2Key(head, reinterpret_cast<const uint8_t*>(password), 4, key))
    return nullptr;
  memcpy(salt, head.crypt.Salt(), sizeof salt);
  made = right;
  return &key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<uint8_t> body(data + 1, data + size);
  lumo::fuzz::FixHeadCheck(body);
  lumo::MemoryReader reader(body.data(), body.size());
  lumo::Layout2Archive archive;
  if (!lumo::ReadLayout2Head(reader, 0, archive.head) || !archive.head.Encrypted() ||
      archive.head.crypt.iterations != lumo::kLayout2MinIterations)
    return 0;
  const lumo::Layout2Key* key = KeyFor(archive.head, (data[0] & 1) == 0);
  if (!key || !lumo::ReadLayout2(reader, 0, archive, key)) return 0;
  lumo::AesGcm cipher;
  if (!cipher.SetKey(key->bytes)) return 0;
  lumo::fuzz::InflateEntries(reader, archive, &cipher);
  return 0;
}
