a = f"{x = # why
}"
b = f"""{x # one
 + 1 # two
=!s:>{w}}"""
c = f"{'#' = }"
d = f"{x=}"
e = f"""{x # one
    # two
=}"""
