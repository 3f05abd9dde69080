"""Writing generated files, or checking that the committed ones are what the generator makes."""

import glob
import os


def write_or_check(folder, files, check, complete=True):
    """files: name -> function giving the bytes. With check, a file that differs, is missing or
    (when complete) is there without being made fails; nothing is written."""
    folder = os.path.normpath(folder)
    failures = []
    for name, make in files.items():
        data = make()
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as f:
                    committed = f.read()
            except OSError:
                failures.append(f"{path}: missing")
                continue
            if committed != data:
                failures.append(f"{path}: differs from what the generator makes "
                                f"({len(committed)} bytes committed, {len(data)} made)")
        else:
            os.makedirs(folder, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print(f"{path}: {len(data)} bytes")
    if check and complete and os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name not in files:
                failures.append(f"{os.path.join(folder, name)}: not made by the generator")
    for failure in failures:
        print(failure)
    if check and not failures:
        print(f"{folder}: {len(files)} files as the generator makes them")
    return 1 if failures else 0

def find_assembler(root):
    found = os.environ.get("VELMORA_SWF_ASSEMBLE")
    if found:
        return found
    for preset in ("ci", "release", "dev"):
        path = os.path.join(root, "build", preset, "bin", "swf-assemble")
        if os.access(path, os.X_OK):
            return path
    others = sorted(glob.glob(os.path.join(root, "build", "*", "bin", "swf-assemble")))
    if others:
        return others[0]
    raise SystemExit("no swf-assemble: build it (cmake --build build/ci --target swf-assemble) "
                     "or name it with --assembler")
