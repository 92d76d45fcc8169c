/*
 * Supplies the ready-made story set-ups and picks a position among them. The two functions meet
 * only through numbers: drawSeedIndex never looks at the table, so its count has to be the size of
 * the same list that the result will index. Neither keeps any state. The caller remembers the last
 * position and passes the random source in, which makes a pick repeatable with a fixed sequence.
 * backdropForSetup later uses the position to find the seed again and show its own card.
 */
#include "story/setup/storyseeds.h"

namespace Content {

// The place in this list is a seed's identity: the draft stores it as seedIndex and
// backdropForSetup looks the seed up by it. Inserting, removing or reordering entries makes a
// stored position point at another seed, whose texts then differ from the form's, and the card
// falls back to a derived one. Appending at the end keeps the old positions valid. The numbers
// written above the entries are these positions, counted from 0, and have to follow any change.
// Each call builds the list anew, so take it once when several entries are needed.
QList<StorySeed> randomSeeds()
{
    // The values go by position: persona, world, goal, title, tags, blurb. The first three must
    // have no white space at either end, because backdropForSetup compares them with trimmed form
    // texts and a stray blank would keep the seed from matching. An empty blurb has the same
    // effect. Title and tags are shown as written and need not agree with the keyword tables:
    // entry 0 shows 雨港无名信 with 悬疑 · 雨夜 · 港城, but once its goal is edited, the derived card reads
    // 雾港 with 雨 · 海.
    return {
        // 0
        {QStringLiteral("一个替人写遗书的代笔人。字写得很好，却从不写自己的名字。"),
         QStringLiteral("一座永远在下雨的港城。旧城区的排水沟早就不通了，雨声盖住很多话。"),
         QStringLiteral("把一封没有署名的信送到码头，在潮水涨上来之前。"),
         QStringLiteral("雨港无名信"), QStringLiteral("悬疑 · 雨夜 · 港城"),
         QStringLiteral("港城的雨下了整月，旧城区的排水沟早就不通了。你替人写遗书，字迹工整得像别人的人生。今晚，一封没有署名的信要在涨潮前送到码头。")},
        // 1
        {QStringLiteral("一个在旧城修面具的手艺人。你见过上千张面具，从不问面具下是谁。"),
         QStringLiteral("一座每年只办一次假面节的旧城。去年散场时，有人戴着面具死在石桥下。"),
         QStringLiteral("在今年假面节散场之前，查清去年死在桥下的人是谁。"),
         QStringLiteral("面具之下"), QStringLiteral("悬疑 · 旧城 · 死亡"),
         QStringLiteral("旧城的假面节又到了。去年散场时，有人戴着面具死在石桥下，至今没人认领。今年送来修补的面具里，有一张和他的一模一样。")},
        // 2
        {QStringLiteral("一个在租界照相馆当学徒的年轻人。冲洗过上千张底片，从没拍过自己。"),
         QStringLiteral("民国二十六年的江城，大雾七天不散。暗房里多出一卷没人送来的底片。"),
         QStringLiteral("在雾散之前洗出那卷底片，弄清站在你身后的人是谁。"),
         QStringLiteral("雾里的底片"), QStringLiteral("民国 · 旧照 · 雾"),
         QStringLiteral("江城的雾七天没散，街上只剩黄包车的铃声。暗房里多出一卷没人送来的底片，洗出来的第一张，是你站在照相馆门口，身后还有一个人。")},
        // 3
        {QStringLiteral("一个在小城水厂值夜班的抄表员。你记得每户的用水量，比记得人脸还清楚。"),
         QStringLiteral("一座只有一条主街的北方小城。每天凌晨四点，一户空了三年的老房子准时用水。"),
         QStringLiteral("在月底水费单寄出之前，查清是谁在那间空房子里开水龙头。"),
         QStringLiteral("凌晨四点的水声"), QStringLiteral("悬疑 · 小城 · 深夜"),
         QStringLiteral("小城的夜很静，只有水表在走。每天凌晨四点，那户空了三年的老房子会准时用掉一桶水。月底的水费单寄出之前，你得知道是谁拧开了龙头。")},
        // 4
        {QStringLiteral("一个在小站干了二十年的扳道工。你听得出每趟车的声音，却很多年没坐过车。"),
         QStringLiteral("一条快要停运的旧铁路。冬至这天，早已取消的末班车又出现在了时刻表上。"),
         QStringLiteral("在冬至夜零点之前，把一个晚归了二十年的人送上那趟末班车。"),
         QStringLiteral("冬至的末班车"), QStringLiteral("旧铁路 · 冬至 · 归途"),
         QStringLiteral("冬至的小站只剩一盏灯。早已取消的末班车又出现在时刻表上，站台上等车的人，穿着二十年前的棉袄。零点之前，你得把他送上车，送回家。")},
        // 5
        {QStringLiteral("一个在老剧场拉了三十年幕布的人。你看过每一场戏的结尾，自己从没上过台。"),
         QStringLiteral("旧城最后一座还在演出的剧场，下周就拆。后台镜子里每晚多出一个化好妆的人。"),
         QStringLiteral("在剧场拆掉之前，演完三十年前那出没演完的戏。"),
         QStringLiteral("最后一出戏"), QStringLiteral("剧场 · 旧城 · 散场"),
         QStringLiteral("旧城的老剧场下周就拆，台下的座位一天比一天空。后台镜子里每晚多出一个化好妆的人，在等三十年前那出没演完的戏。散场之前，幕由你来拉。")},
        // 6
        {QStringLiteral("一个管旧卷宗的档案员。你闻得出纸的年份，却想不起自己哪年进的城。"),
         QStringLiteral("一座什么都要登记存档的旧城，连一场雨都有编号。只有你的那份档案是空的。"),
         QStringLiteral("在年底销毁旧卷之前，找回你那份被人抽走的档案。"),
         QStringLiteral("档案之城"), QStringLiteral("悬疑 · 档案 · 旧城"),
         QStringLiteral("旧城里什么都要登记，连一场雨都有编号。你管了十年卷宗，今天才发现自己的档案是空的。年底旧卷就要销毁，抽走它的人还在馆里。")},
        // 7
        {QStringLiteral("一个在海边旅馆守冬的前台。你每天擦一遍登记簿，上面三个月没有新名字。"),
         QStringLiteral("淡季的海边小镇，旅馆只剩一间房亮着灯。那间房的客人每天清晨去码头等一艘船。"),
         QStringLiteral("在旅馆冬天关门之前，弄清那位客人等的船为什么一直不来。"),
         QStringLiteral("冬天的海边旅馆"), QStringLiteral("海 · 冬天 · 等待"),
         QStringLiteral("冬天的海边没有游客，旅馆只剩一间房亮着灯。那位客人每天清晨去码头等一艘船，船一直没来。旅馆关门之前，你想知道他在等谁。")},
        // 8
        {QStringLiteral("一个在城中村跑了五年夜班的外卖员。你认得每一条没有名字的巷子。"),
         QStringLiteral("一片下个月就要拆迁的城中村。人快搬空了，午夜却总有一个空地址在下单。"),
         QStringLiteral("在推土机开进来之前，把那单外卖送到，见一见下单的人。"),
         QStringLiteral("最后一单外卖"), QStringLiteral("城中村 · 拆迁 · 夜"),
         QStringLiteral("城中村的灯一盏一盏灭了，墙上画满了红圈。午夜十二点，那个早已搬空的地址又下了一单。推土机进村之前，你要把这一单亲手送到。")},
        // 9
        {QStringLiteral("一个在旧城开钟表铺的修表匠。你修好过上千块表，却让自己的表一直慢七分钟。"),
         QStringLiteral("一座钟楼比全城慢七分钟的旧城。人们说，在那七分钟里说出的话都会成真。"),
         QStringLiteral("在钟楼被校准之前，用那七分钟说出七年前没说出口的话。"),
         QStringLiteral("慢七分钟"), QStringLiteral("时间 · 旧城 · 执念"),
         QStringLiteral("旧城的钟楼一直慢七分钟，传说那七分钟里说的话都会成真。你的表也慢七分钟，慢了整整七年。钟楼下周就要校准，你只剩最后一次机会。")},
        // 10
        {QStringLiteral("一个在海边矿区长大的潜水员。父亲下了矿道就没再上来，你至今不敢进隧道。"),
         QStringLiteral("一座废弃的海底矿区，退潮时能看见旧矿道的入口。每逢大潮，海下传来火车汽笛。"),
         QStringLiteral("在下一次大潮退去之前，下到矿道里，找到那列失踪的运矿车。"),
         QStringLiteral("潮水下的火车"), QStringLiteral("海 · 矿道 · 失踪"),
         QStringLiteral("退潮时，海底露出旧矿道黑洞洞的入口。每逢大潮，海下就传来火车的汽笛，和当年那列失踪的运矿车一样。潮水回来之前，你得下去找它。")},
        // 11
        {QStringLiteral("一个在山顶中学教了十年书的老师。你记得每个学生的名字，唯独忘了自己。"),
         QStringLiteral("一所建在山顶的中学，明年就要撤并。旗杆下埋着一个时间胶囊，写着七个名字。"),
         QStringLiteral("在学校撤并之前，把胶囊里写着的七个人都找回来，见最后一面。"),
         QStringLiteral("山顶的七个名字"), QStringLiteral("山 · 校园 · 告别"),
         QStringLiteral("山顶的中学明年就要撤并，操场上的草比学生还多。旗杆下的时间胶囊里写着七个名字，其中一个是你。学校关门之前，你要把另外六个人找回来。")},
        // 12
        {QStringLiteral("一个在便利店上夜班的店员。你记得每个常客买什么，却没有一个人记得你。"),
         QStringLiteral("城郊路口的一家便利店，凌晨三点总会进来同一位客人，监控里却从没拍到过他。"),
         QStringLiteral("在这个月的夜班排完之前，弄清那位常客是谁，他买的东西给了谁。"),
         QStringLiteral("凌晨三点"), QStringLiteral("便利店 · 深夜 · 常客"),
         QStringLiteral("凌晨三点，便利店的门铃准时响起。那位常客总买一瓶热牛奶和一包烟，监控里却从没拍到过他。这个月的夜班快排完了，换班前你想问他一句话。")},
        // 13
        {QStringLiteral("一个演了一辈子提线木偶的老艺人。你的手很稳，只是最近总在夜里发抖。"),
         QStringLiteral("一座靠庙会过日子的南方小镇。戏台上的木偶越来越旧，有一只的线夜里会自己动。"),
         QStringLiteral("在庙会最后一场开演之前，弄清那只木偶的线是谁在拉。"),
         QStringLiteral("线断了"), QStringLiteral("小镇 · 木偶 · 最后一场"),
         QStringLiteral("小镇的庙会一年比一年冷清。最近夜里，一只木偶的线会自己动，像在排一出你没教过的戏。最后一场开演之前，你得找到拉线的人。")},
        // 14
        {QStringLiteral("一个在雨巷开花店的送花人。你记得每束花该送给谁，自己却从没收到过一束。"),
         QStringLiteral("一条梅雨季从不放晴的老巷。每周有人匿名订一束白花，收花的人一个接一个消失。"),
         QStringLiteral("在第七束白花送出之前，找到订花的人，问清下一个收花的是谁。"),
         QStringLiteral("第七个收花人"), QStringLiteral("雨 · 花 · 等待"),
         QStringLiteral("巷子里的雨下了一整季，花店的玻璃上总是雾。每周一束匿名的白花，收花的人一个接一个不见了。第七张订单上的地址，是你自己的花店。")},
        // 15
        {QStringLiteral("一个在山城天文台守夜的观测员。你叫得出每一颗星的名字，却叫不出邻居的。"),
         QStringLiteral("冬至前夜，整座山城停了电。满天星星亮得吓人，其中有一颗是星图上没有的。"),
         QStringLiteral("在来电之前拍下那颗不存在的星，弄清它为什么正对着你家。"),
         QStringLiteral("冬至的星"), QStringLiteral("星空 · 山城 · 停电"),
         QStringLiteral("冬至前夜，山城停电了，满天的星亮得像要掉下来。星图上没有的那颗星，正悬在你家屋顶上方。来电之前，你得拍下它，弄清它为什么在那里。")},
        // 16
        {QStringLiteral("一艘远洋货船上唯一的值班员。你会修引擎，也习惯一个人吃饭。"),
         QStringLiteral("驶向木星轨道的旧货船。船员在上一站全部下船，只剩你和一舱不该存在的冷冻柜。"),
         QStringLiteral("在航线彻底偏离之前，弄清冷冻柜里为什么会传出敲击声。"),
         QStringLiteral("驶向木星"), QStringLiteral("科幻 · 货船 · 孤独"),
         QStringLiteral("船员在上一站全部下船，只剩你、一舱冷冻柜和引擎的低鸣。航线开始偏离时，柜子里传来敲击声，三下，停一停。")},
        // 17
        {QStringLiteral("一个金盆洗手的镖师。你认得所有暗器的破空声，却听不出女儿的脚步。"),
         QStringLiteral("边关最后一间还开着的客栈。大雪封路，住客都带着刀，账本上却写着同一个名字。"),
         QStringLiteral("在天亮前找到账本上那个人，并把他活着送出关外。"),
         QStringLiteral("雪关客栈"), QStringLiteral("武侠 · 边关 · 大雪"),
         QStringLiteral("大雪封路，住客都带着刀。账本上写着同一个名字，笔迹却不是一个人的。天亮前，你得把那个人活着送出关外。")},
        // 18
        {QStringLiteral("一个开许愿铺的店主。你替上千人实现过愿望，自己的那个一直锁在抽屉里。"),
         QStringLiteral("一座靠灯火许愿的旧城。每实现一个愿望，铺子里就熄一盏灯，如今只剩最后一盏。"),
         QStringLiteral("在最后一盏灯熄灭之前，决定把它留给门外的客人，还是留给自己。"),
         QStringLiteral("许愿铺的最后一盏灯"), QStringLiteral("奇幻 · 旧城 · 愿望"),
         QStringLiteral("许愿铺里原本挂满了灯，每实现一个愿望就熄一盏。如今只剩最后一盏在风里晃，门外排队的客人却越来越多。灯灭之前，你得决定它属于谁。")},
        // 19
        {QStringLiteral("高三复读的学生，永远坐在教室最后一排。成绩单上你的名字总被写错。"),
         QStringLiteral("一栋快要废弃的旧教学楼，晚自习只剩你们一个班。最后一排多了一张桌子。"),
         QStringLiteral("在高考之前，弄清最后一排那张多出来的桌子是谁的。"),
         QStringLiteral("最后一排"), QStringLiteral("校园 · 夜自习 · 旧楼"),
         QStringLiteral("旧教学楼的晚自习只剩你们一个班，走廊的灯坏了一半。教室最后一排多了一张桌子，每到九点，那里就有人翻书。高考之前，你想知道他是谁。")},
        // 20
        {QStringLiteral("一个在写字楼做了八年的行政。你有每一层的门禁卡，也见过下周的裁员名单。"),
         QStringLiteral("一栋三十层的写字楼，电梯里却多出一个三十一层的按钮。被裁的人都说去过那里。"),
         QStringLiteral("在裁员名单公布之前，坐电梯上到那一层，弄清它到底是什么。"),
         QStringLiteral("多出来的一层"), QStringLiteral("职场 · 写字楼 · 裁员"),
         QStringLiteral("裁员的消息传了一个月，写字楼里没人敢大声说话。电梯里多出一个三十一层的按钮，被裁的人都说去过那里。名单公布之前，你要按下它。")},
        // 21
        {QStringLiteral("一个在法租界舞厅弹钢琴的乐师。你听一遍就能记住任何曲子，却记不住人脸。"),
         QStringLiteral("1941 年的上海，租界成了孤岛。舞厅里流传一份乐谱，每个音符都是暗号。"),
         QStringLiteral("在租界失守之前，把那份乐谱送到该收的人手里，不让任何人听出来。"),
         QStringLiteral("孤岛乐谱"), QStringLiteral("民国 · 上海 · 悬疑"),
         QStringLiteral("1941 年的上海，租界成了孤岛，舞厅照旧灯红酒绿。你弹的每支曲子都有人在听，每个音符都是暗号。租界失守之前，乐谱必须送出去。")},
        // 22
        {QStringLiteral("荒原上最后一个播音员。你每晚放一首歌，放了三年，从没有人点过歌。"),
         QStringLiteral("大灾变后的荒原，城市只剩断墙。广播站的发电机还在转，上周却有人寄来了点歌单。"),
         QStringLiteral("在发电机的油耗尽之前，找到点歌的人，把那首歌当面放给他听。"),
         QStringLiteral("最后的点歌"), QStringLiteral("废土 · 广播 · 幸存"),
         QStringLiteral("荒原上只剩断墙和风，你的广播站每晚放一首歌，三年没人回应。上周，门口多了一张点歌单。发电机的油快用完了，你得找到点歌的人。")},
        // 23
        {QStringLiteral("一个回乡奔丧的城里人。族谱上找不到你的名字，父亲那一页也被人撕掉了。"),
         QStringLiteral("一座只有一个姓的山村，祠堂里供着三百年的族谱。每逢修谱，村里就会少一个人。"),
         QStringLiteral("在今年修谱封祠之前，弄清父亲那一页为什么被撕，又是谁撕的。"),
         QStringLiteral("族谱之外"), QStringLiteral("山村 · 祠堂 · 宗族"),
         QStringLiteral("你回山村奔丧，才发现族谱上没有你的名字，父亲那一页也被撕了。村里人说，每逢修谱就会少一个人。封祠之前，你得弄清那一页上写过什么。")},
        // 24
        {QStringLiteral("一个跑夜班的网约车司机。你开了六年车，导航从没出过错，直到今晚。"),
         QStringLiteral("暴雨夜的大都市，街道积水到膝。导航把你引向一个地图上根本不存在的门牌号。"),
         QStringLiteral("在暴雨停下之前，把后座那位一言不发的乘客送到那个不存在的地址。"),
         QStringLiteral("不存在的地址"), QStringLiteral("都市 · 暴雨 · 夜班"),
         QStringLiteral("暴雨把整座城泡成了一片灯影。今晚的乘客上车后一句话也没说，导航却把你引向一个地图上不存在的门牌号。雨停之前，你得把他送到。")},
        // 25
        {QStringLiteral("一个在宫城画院修补古画的画师。你能补全任何残卷，却画不好自己的脸。"),
         QStringLiteral("大雪封住的宫城，画院里藏着一幅百年前的宫宴图。每过一夜，画里就多出一个人。"),
         QStringLiteral("在画里的人数满一百之前，查出新添的人是谁画的，又为何都像你。"),
         QStringLiteral("画里多了一个人"), QStringLiteral("古风 · 宫城 · 悬疑"),
         QStringLiteral("大雪封了宫城，画院里只剩你和那幅百年前的宫宴图。每过一夜，画里就多出一个人，眉眼一夜比一夜像你。人数满一百之前，你得找出执笔的人。")},
    };
}

}  // namespace Content

// Draws a position below count that differs from lastIndex whenever there is a choice. A lastIndex
// outside the list, such as -1 before the first pick, equals no draw and leaves a plain uniform
// pick. A repeat is moved on by a second draw instead of being redrawn in a loop, so below is
// called at most twice; a test with a fixed sequence must supply the second number just for a
// repeat. The other positions stay equally likely: with 26 seeds each has 1/26 + 1/26 * 1/25 =
// 1/25.
int drawSeedIndex(int count, int lastIndex, const RandomBelow &below)
{
    // Nothing can be drawn from an empty list, and below expects n > 0. The draft uses the same -1
    // by default, and backdropForSetup skips the seed lookup for it.
    if (count < 1)
        return -1;
    int i = below(count);
    // The step is 1 + (0 .. count-2), so 1 .. count-1, which can never come full circle to
    // lastIndex. With count 26 and lastIndex 25, a second draw of 0 gives 26 % 26 = 0 and one of
    // 24 gives 50 % 26 = 24. A single seed is left out of this because below(0) would break the n
    // > 0 rule, so it is simply returned again.
    if (count > 1 && i == lastIndex)
        i = (i + 1 + below(count - 1)) % count;
    return i;
}
