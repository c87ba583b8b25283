"""CPython's ast.parse over every .py file below a folder, timed like parse_throughput:
all files read first, then parsed, CPU time of the parsing alone, in MB/s."""
import ast
import os
import sys
import time


def main():
    root = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    texts = []
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames:
            if name.endswith(".py"):
                with open(os.path.join(dirpath, name), "rb") as f:
                    texts.append(f.read())
    total = sum(len(t) for t in texts)
    accepted = 0
    start = time.process_time()
    for _ in range(rounds):
        for text in texts:
            try:
                ast.parse(text)
                accepted += 1
            except (SyntaxError, ValueError, RecursionError, MemoryError):
                pass
    seconds = time.process_time() - start
    print("CPython %s ast.parse: %d files, %.1f MB x %d rounds, %d accepted, %.2f s CPU, %.1f MB/s"
          % (sys.version.split()[0], len(texts), total / 1e6, rounds, accepted // rounds, seconds,
             total * rounds / 1e6 / seconds))


if __name__ == "__main__":
    main()
