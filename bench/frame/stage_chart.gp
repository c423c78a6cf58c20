# The stage split of docs/performance.md (the first output size) as a stacked
# bar per setting.
# gnuplot -e "data='stages.tsv'; output='docs/performance-stages.png'" bench/frame/stage_chart.gp
set terminal pngcairo size 1100,600 font "sans,10"
set output output
set datafile separator "\t"
set title "GPU time per frame by stage (pass timer; on llvmpipe the rasterizer threads' work)"
set ylabel "ms per frame"
set style data histograms
set style histogram rowstacked
set style fill solid 0.85 border -1
set boxwidth 0.6
set key outside right top
set xtics rotate by -15 scale 0
set grid ytics
set yrange [0:*]
plot for [i=2:9] data using i:xtic(1) title columnheader(i)
