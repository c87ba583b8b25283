ﬁle = 1
𝔘𝔫𝔦𝔠𝔬𝔡𝔢 = ﬁle
été = "café"
def naïve(ｘ): return ｘ
class Ω: pass
import ﬁle as ℌ
