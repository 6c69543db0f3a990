# The project's version, where it is set once: CMakeLists.txt's
# project(Morvaltine VERSION X.Y.Z). Sourced from the repository's root.
version=$(sed -nE 's/^project\(Morvaltine VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )].*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "FAIL no project(Morvaltine VERSION X.Y.Z) in CMakeLists.txt"
  echo "0 passed, 1 failed"
  exit 1
fi
